/* Keeps a library target valid while it has no sources of its own. */
typedef int ovx_empty_translation_unit;
