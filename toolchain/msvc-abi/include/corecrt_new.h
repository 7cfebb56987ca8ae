// The C runtime's part of <new>: vcruntime's declarations.
#pragma once
#include <vcruntime_new.h>
