// The job cards on a printer chosen by name, with the settings of the print dialog, for the
// plan flow's print dialog; CardDrawing::print (platform/job_cards.h) prints through it too.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>

#include "platform/job_cards.h"

namespace vantrel::platform {

// `draw`'s pages as one document of the printer `printer`, with `settings` (the print dialog's
// copies, paper and orientation) or the printer's own when null. Nothing when the printer took
// them; else why not, in the words CardDrawing::print gives.
std::optional<std::string> PrintCardPages(const DrawPages& draw, const std::wstring& printer,
                                          const DEVMODEW* settings);

}  // namespace vantrel::platform
