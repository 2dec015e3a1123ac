/* The bare work of a planning sheet, as a plain C program would do it: each line read with
 * fgets, its six inputs converted with strtod, the formula, the three results written with
 * snprintf and the line put out again with them. No checks, no prompts, no encodings; the
 * fields are found by their commas, a comma in quotes skipped. plan_peers.py times vantrel-plan
 * against it.
 *   plan_naive IN.csv OUT.csv
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kFirstInput = 2, kInputs = 6 };

int main(int argc, char* argv[]) {
    if (argc != 3) {
        fputs("usage: plan_naive IN.csv OUT.csv\n", stderr);
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(argv[2], "wb");
    if (in == NULL || out == NULL) {
        perror("plan_naive");
        return 1;
    }
    static char line[1 << 16];
    char y[40];
    char b[40];
    char k[40];
    int header = 1;
    while (fgets(line, sizeof line, in) != NULL) {
        size_t length = strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
            line[--length] = '\0';
        }
        fputs(line, out);
        if (header) {
            fputs(",所需纱线长度（米/个）,共需要盘头数（个）,计数器设定值,计算说明\r\n", out);
            header = 0;
            continue;
        }
        /* Where each field starts. */
        const char* field[kFirstInput + kInputs];
        int count = 0;
        int quoted = 0;
        field[count++] = line;
        for (const char* p = line; *p != '\0' && count < kFirstInput + kInputs; ++p) {
            if (*p == '"') {
                quoted = !quoted;
            } else if (*p == ',' && !quoted) {
                field[count++] = p + 1;
            }
        }
        double v[kInputs];
        for (int i = 0; i < kInputs; ++i) {
            v[i] = kFirstInput + i < count ? strtod(field[kFirstInput + i], NULL) : 1;
        }
        const double product = v[0] * (1 + v[1] / 100) * v[2] * v[3];
        snprintf(y, sizeof y, "%.0f", round(product / v[5]));
        snprintf(b, sizeof b, "%.15G", v[5]);
        snprintf(k, sizeof k, "%.0f", round(product / v[4] / v[5]));
        fputs(",", out);
        fputs(y, out);
        fputs(",", out);
        fputs(b, out);
        fputs(",", out);
        fputs(k, out);
        fputs(",\r\n", out);
    }
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
