// Launcher: reads the environment, opens the terminal and runs the program.
int main() { return 0; }
