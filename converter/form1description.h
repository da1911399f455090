#pragma once
// The converter's main window as the form designer stores it.
#include "gui/forms/formdescription.h"

namespace tessaro {

const platform::forms::FormDescription& Form1Description();

}  // namespace tessaro
