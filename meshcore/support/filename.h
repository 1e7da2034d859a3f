// File names of the converters: the extension of a name is its part from the
// last "." of its last path component on, so a "." in a directory name never
// counts (replacing it would read or overwrite a file elsewhere).
#ifndef MESHCORE_FILENAME_H
#define MESHCORE_FILENAME_H

#include <string>

// Position of the extension's "." in the last path component, or npos.
size_t FileName_ExtensionDot(const std::string &name);
// The name with its extension replaced by ending; a name without one gets
// ending appended.
std::string FileName_ReplaceExtension(const std::string &name, const char *ending);

#endif
