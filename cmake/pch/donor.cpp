// The unit of the targets that only build the shared precompiled headers (see vyk_precompile_headers).
