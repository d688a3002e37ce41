// amfdump [--version N] [file]: prints the AMF0 values of a file (or standard input) as a tree.
#include "tools/amfdump/AmfToolMain.h"
#include "tools/amfdump/AmfTreePrinter.h"

int main(int argc, char** argv)
{
    return amfdump::runAmfTool("amfdump", argc, argv, amfdump::printAmfValues);
}
