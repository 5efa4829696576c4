/*
 * Declares the id getter whose value the display checks before installing kernels.
 */
#pragma once
#include <cstdint>

int32_t kolvrender_getlibid();
