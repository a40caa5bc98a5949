// The program that builds a test group's precompiled headers; it does nothing itself.
int main()
{
    return 0;
}
