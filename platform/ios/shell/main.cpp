// Program entry: the application shell's launch on Linux.
int main()
{
    return 0;
}
