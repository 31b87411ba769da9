// A program that keeps one processor busy until it is killed: another program beside a check,
// with a name of its own for the check's report to find.

int main() {
    volatile unsigned long spin = 0;
    for (;;) {
        spin = spin + 1;
    }
}
