// zevo: the slide show on the terminal host, on the alternate screen; the
// command line may instead ask for the viewer, printing or SAUCE information.
#include "viewer/command_line.h"

int main(int argc, char** argv) {
  return viewer::ZevoCommandLine(argc, argv);
}
