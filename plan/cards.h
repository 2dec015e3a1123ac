// Job cards for the warping floor: several to an A4 page, each with the order's own columns,
// the six inputs, the three results in large type and the notes, in black on white so they
// stay legible from any printer.
#pragma once

#include <QString>

#include <vector>

#include "plan/run.h"

namespace vantrel::plan {

// Writes the cards as a PDF (faces embedded) to `path`; false when it cannot be written.
// Needs a QGuiApplication.
bool WriteJobCards(const std::vector<CardJob>& jobs, const QString& path);

}  // namespace vantrel::plan
