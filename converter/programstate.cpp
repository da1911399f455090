#include "converter/programstate.h"

namespace tessaro {

// Made before main, as the converter's start-up makes its bitmaps.
Converter TheConverter;

}  // namespace tessaro
