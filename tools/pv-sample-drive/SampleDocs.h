// The sample drive's writing: three documents with snapshot histories under .pvv, and the marks
// a freshly written system leaves (the fonts folder and the welcome document).
#pragma once

#include "SampleFiles.h"
#include "SampleRandom.h"
#include "SampleStats.h"

#include <string>
#include <vector>

// Versions are taken on writing days where there are enough of them.
bool write_documents(const std::string& root, const std::vector<WritingDay>& days,
                     SampleRandom& rng);

bool write_system_marks(const std::string& root, SampleTime flashed);
