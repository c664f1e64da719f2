// The module's shared library: everything lives in the host library; this
// unit only gives the library a body of its own.
