#pragma once
// "Legacy blocks transformation": every MACH, MCHA, ZDVR, ZDVC and ZDVH
// block, then every RKSV block, gets a block of its current replacement type
// (MCHB, ZDVA, MDTA; ZDVC also two AND blocks) that takes over its
// parameters, its inputs and the consumers of its outputs. The old blocks
// stay, marked with the address of their clone, and swap their processing
// order with it.
#include "ServiceTransforms.h"

namespace mv {

// The report holds one line per conversion.
ServiceResult TransformLegacyBlocks(TProject& p);

}  // namespace mv
