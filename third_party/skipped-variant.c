/* The whole source of a ggml CPU variant that a development build does not make: ggml's own
   build depends on every variant, so each one still links, as an empty module nobody loads. */
typedef int purrnote_skipped_variant;
