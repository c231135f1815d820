// The translation unit of a precompiled-header owner (cmake/Velmora.cmake): empty, so that the
// owner compiles its header and nothing else.
