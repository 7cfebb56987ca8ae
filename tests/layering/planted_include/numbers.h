// A facts header that includes a layer of the plug-in: the check must refuse it.
#pragma once

#include "tiff/tiff_entry.h"
