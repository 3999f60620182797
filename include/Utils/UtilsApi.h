#pragma once

// Marks the public API of libUtils; everything else is hidden in the .so.
#define UTILS_API __attribute__((visibility("default")))
