// The program block: starts the game window. (Filled in as the window lands.)
int main() { return 0; }
