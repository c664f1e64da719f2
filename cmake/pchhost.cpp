// Hosts the precompiled header that the libraries reuse.
