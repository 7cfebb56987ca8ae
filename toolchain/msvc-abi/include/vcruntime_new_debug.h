// vcruntime's debug allocation declarations: nothing beyond vcruntime_new.h in a release runtime.
#pragma once
#include <vcruntime_new.h>
