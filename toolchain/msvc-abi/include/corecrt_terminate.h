// The Universal CRT's terminate-handler declarations (Wine keeps them in <eh.h>).
#pragma once
#include <eh.h>
