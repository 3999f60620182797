#pragma once

// Marks the public API of libInput; everything else is hidden in the .so.
#define INPUT_API __attribute__((visibility("default")))
