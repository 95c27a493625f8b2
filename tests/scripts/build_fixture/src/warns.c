/* Compiles with a warning: the build shows it. */
#warning "the fixture warns here"
int warns(void) { return 0; }
