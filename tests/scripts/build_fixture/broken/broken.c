/* Does not compile: the build fails on it. */
int broken(void) { return undeclared_name; }
