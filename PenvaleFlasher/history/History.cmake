# The history feature's screen; its model and the history access are in pvapp.
target_sources(pvscreens PRIVATE
    history/HistoryTab.h
    history/HistoryTab.cpp
)
