// PalvexWebEntrance: the program the game runs on every start (as `data/PalvexWebEntrance 215
// "Quorix_is1"`) and waits for. The game needs only that it exists and ends; this one does nothing
// at all: it reads no argument, touches no file and opens no connection, so start-up never waits.
int main() { return 0; }
