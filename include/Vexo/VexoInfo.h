#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Str.h>

// A readable summary of an engine data file: the records it holds with their
// chunks and sizes, then what a model, texture, material or material library
// contains (counts, sizes, names). The text of the vexo-info tool.
//
// False (with the reason in `out`) when the file cannot be read or its first
// record does not read as the class it names.
VEXO_API bool DescribeVexoFile(const Str& fileName, Str& out);
VEXO_API bool DescribeVexoData(const unsigned char* data, int size, const Str& name, Str& out);
