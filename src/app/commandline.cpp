// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "projectrecord.h"

#include <cstring>
#include <string>

namespace lumenaro {

namespace {

constexpr const char usage[] =
    "Uso: lumenaro [OPCIÓN]\n"
    "Visor rápido de imágenes BMP, GIF y JPEG, con la interfaz en español.\n"
    "Sin opciones abre el menú principal; necesita una pantalla gráfica.\n"
    "\n"
    "Opciones:\n"
    "  --help      muestra esta ayuda y termina\n"
    "  --version   muestra la versión y termina\n"
    "\n"
    "La ayuda completa está en «man lumenaro» y en el botón «Muestra Ayuda».\n";

int written(std::FILE *out, const char *text)
{
    const bool ok = std::fputs(text, out) >= 0 && std::fflush(out) == 0;
    return ok ? 0 : 1;
}

} // namespace

std::optional<int> answerCommandLine(int argc, const char *const argv[], std::FILE *out)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return written(out, usage);
        if (std::strcmp(argv[i], "--version") == 0)
            return written(out, (std::string(ProjectRecord::productName) + '\n').c_str());
    }
    return std::nullopt;
}

} // namespace lumenaro
