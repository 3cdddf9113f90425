# The history access and its model in pvapp; the History tab in the Widgets target only.
target_sources(pvapp PRIVATE
    history/History.cpp
    history/HistoryModel.h
    history/HistoryModel.cpp
)
target_sources(pvscreens PRIVATE
    history/HistoryTab.h
    history/HistoryTab.cpp
)
