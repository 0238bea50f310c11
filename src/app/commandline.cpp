// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "projectrecord.h"

#include <cstring>
#include <string>

namespace lumenaro {

namespace {

constexpr const char usage[] =
    "Uso: lumenaro [OPCIÓN] [--] [ARCHIVO]\n"
    "Visor rápido de imágenes BMP, GIF y JPEG, con la interfaz en español.\n"
    "Sin archivo abre el menú principal; con un archivo abre el explorador en\n"
    "su carpeta con el archivo seleccionado. Necesita una pantalla gráfica.\n"
    "\n"
    "Opciones:\n"
    "  -h, --help  muestra esta ayuda y termina\n"
    "  --version   muestra la versión y termina\n"
    "  --          lo que sigue es el archivo, aunque empiece por «-»\n"
    "\n"
    "La ayuda completa está en «man lumenaro» y en el botón «Muestra Ayuda».\n";

// Returns the exit status for an answer: 0 only when the text was both written and flushed, so an
// output that cannot take it gives 1.
int written(std::FILE *out, const char *text)
{
    const bool ok = std::fputs(text, out) >= 0 && std::fflush(out) == 0;
    return ok ? 0 : 1;
}

} // namespace

std::optional<int> answerCommandLine(int argc, const char *const argv[], std::FILE *out)
{
    // Only options before "--" are looked at, so "lumenaro -- --help" treats --help as the file
    // instead of printing the usage.
    const int end = endOfOptions(argc, argv);
    for (int i = 1; i < end; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return written(out, usage);
        if (std::strcmp(argv[i], "--version") == 0)
            return written(out, (std::string(ProjectRecord::productName) + '\n').c_str());
    }
    return std::nullopt;
}

int endOfOptions(int argc, const char *const argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    }
    // With no "--", this is argc, so every argument after the program name counts as an option.
    return argc;
}

int pictureArgument(int argc, const char *const argv[], const std::vector<int> &leftByQt)
{
    const int end = endOfOptions(argc, argv);
    // Something follows "--". For argv {lumenaro, --, -x.jpg}, end is 1 and place 2 is returned
    // even though it starts with '-'.
    if (end + 1 < argc)
        return end + 1;
    // Otherwise, take the first of Qt's leftovers, in the order given, that lies before "--" and
    // does not start with '-'.
    for (const int place : leftByQt) {
        if (place > 0 && place < end && argv[place][0] != '-')
            return place;
    }
    return 0;
}

} // namespace lumenaro
