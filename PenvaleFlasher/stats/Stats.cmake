# The statistics model, with its publishing flow, in pvapp; the Statistics tab and its heatmap
# in the Widgets target only.
target_sources(pvapp PRIVATE
    stats/StatsModel.h
    stats/StatsModel.cpp
    stats/StatsModelPublish.cpp
)
target_sources(pvscreens PRIVATE
    stats/StatsTab.h
    stats/StatsTab.cpp
    stats/Heatmap.h
    stats/Heatmap.cpp
)
