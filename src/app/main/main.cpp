#include "app/app_main.h"

int main(int argc, char** argv) { return tarvane::appMain(argc, argv); }
