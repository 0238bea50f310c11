// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What lumenaro_bench_data makes under its folder, shared by the runner and
// the drivers so that they can check what the browser shows.

#include <cstdlib>
#include <cstring>

namespace lumenaro::bench {

// With LUMENARO_BENCH_TINY=1 in the environment the data is a hundredth of
// each folder and a tenth of each picture's sides: every figure then runs
// in moments, which shows that the benchmark still works (scripts/test), and
// its numbers mean nothing.
inline bool tinyData()
{
    const char *value = std::getenv("LUMENARO_BENCH_TINY");
    return value && *value && std::strcmp(value, "0") != 0;
}
inline int folderFiles(int files)
{
    return tinyData() ? files / 100 : files;
}
inline int pictureSide(int side)
{
    return tinyData() ? side / 10 : side;
}

// <root>/big and <root>/huge: folders of this many empty files.
inline constexpr int BigFolderFiles = 100000;
inline constexpr int HugeFolderFiles = 1000000;
// Of a folder's files, the names "*.jpg" matches (".jpg" and ".JPG").
constexpr int jpegsAmong(int files)
{
    return files / 10 * 7;
}
// The filter typed into the file type box, one character at a time.
inline constexpr char TypedFilter[] = "*.jpg";

inline constexpr char BigFolder[] = "big";
inline constexpr char HugeFolder[] = "huge";
inline constexpr char PictureFolder[] = "pics";

// The pictures in <root>/pics.
inline constexpr char Baseline6000[] = "base6000x4000.jpg";
// Baseline6000 again, under the name the file list shows next after it.
inline constexpr char NextBaseline6000[] = "base6000x4000b.jpg";
inline constexpr char Progressive6000[] = "prog6000x4000.jpg";
inline constexpr char Baseline9000[] = "base9000x6000.jpg";
inline constexpr char Baseline12000[] = "base12000x12000.jpg";
inline constexpr char Progressive12000[] = "prog12000x12000.jpg";
// Baseline6000 with an EXIF orientation of 6: shown turned a quarter
// clockwise, its upright top-left corner the stored bottom-left one.
inline constexpr char Turned6000[] = "turn6000x4000.jpg";
inline constexpr char Gif6000[] = "pict6000x4000.gif";
inline constexpr char Bmp6000[] = "pict6000x4000.bmp";

// <root>/steps: 24-megapixel baseline JPEGs "paso01.jpg" to "paso20.jpg",
// stepped through with the Down key. Next ones differ in size (6000x4000,
// then 6000x3984), so that the driver sees the preview change.
inline constexpr char StepFolder[] = "steps";
inline constexpr int StepFiles = 20;
inline constexpr int StepWidth = 6000;
inline constexpr int StepHeights[2] = {4000, 3984};

// <root>/remote: what the slow share serves (the runner mounts it with
// lumenaro_bench_share): a 24-megapixel baseline JPEG, a 2000x1500 24-bit
// bottom-up BMP, the step pictures in "pasos" (the same files, linked) and a
// folder "nombres" of 2,000 empty files.
inline constexpr char RemoteFolder[] = "remote";
inline constexpr char RemoteJpeg[] = "foto.jpg";
inline constexpr char RemoteBmp[] = "foto.bmp";
inline constexpr int RemoteBmpWidth = 2000;
inline constexpr int RemoteBmpHeight = 1500;
inline constexpr char RemoteSteps[] = "pasos";
inline constexpr char RemoteNames[] = "nombres";
inline constexpr int RemoteNameFiles = 2000;

} // namespace lumenaro::bench
