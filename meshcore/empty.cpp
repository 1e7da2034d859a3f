// The umbrella libraries meshcore and meshcore_ext hold no code of their
// own: linking one of them links every layer (see CMakeLists.txt).
