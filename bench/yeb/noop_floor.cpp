// The floor for yeb's silent paths: a program that does nothing, linked
// against the same libraries as yeb, so that what is left of yeb's time
// above it is yeb's own work rather than process start and dynamic linking.

int main() { return 0; }
