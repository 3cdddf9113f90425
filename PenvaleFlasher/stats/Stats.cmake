# The Statistics tab and its heatmap: screens, so they go to the Widgets target only.
target_sources(pvscreens PRIVATE
    stats/StatsTab.h
    stats/StatsTab.cpp
    stats/Heatmap.h
    stats/Heatmap.cpp
)
