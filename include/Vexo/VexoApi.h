#pragma once

// Marks the public API of libVexo; everything else is hidden in the .so.
#define VEXO_API __attribute__((visibility("default")))
