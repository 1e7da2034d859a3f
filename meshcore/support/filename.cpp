/*
 * Locates the dot that starts a name's extension and swaps what follows: "a.b/mesh.x" loses ".x",
 * while "a.b/mesh" only gains the ending.
 */
#include "filename.h"

size_t FileName_ExtensionDot(const std::string &name) {
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string::npos;
  return dot;
}

std::string FileName_ReplaceExtension(const std::string &name, const char *ending) {
  size_t dot = FileName_ExtensionDot(name);
  if (dot == std::string::npos) return name + ending;
  return name.substr(0, dot) + ending;
}
