// The terminal implementation of the platform (ncursesw): to be built.
