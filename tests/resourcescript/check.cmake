# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles assets/lumenaro.rc with the MinGW resource compiler, as a Windows
# build does, and checks what Windows will show in the file's properties.
# Then it makes small mistakes in a copy of the script, one at a time, and
# makes sure each of them is caught, so the checks cannot pass by accident.
#
#   cmake -DWINDRES=... -DPREPROCESSOR=... -DASSETTOOL=... -DASSETS_DIR=...
#         -DWORK_DIR=... -P check.cmake
#
# PREPROCESSOR may be empty when windres finds its own (the MinGW gcc).

cmake_minimum_required(VERSION 3.21)

foreach(var WINDRES ASSETTOOL ASSETS_DIR WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "resourcescript/check.cmake needs -D${var}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# --- The icon file, made from the XPM icons as the Windows build makes it ----
set(ico "${WORK_DIR}/lumenaro.ico")
execute_process(
    COMMAND "${ASSETTOOL}" ico "${ico}" "${ASSETS_DIR}/lumenaro-32.xpm" "${ASSETS_DIR}/lumenaro-16.xpm"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "making lumenaro.ico failed: ${errors}")
endif()
file(READ "${ico}" ico_hex HEX LIMIT 38)
# ICONDIR: reserved 0, type 1 (icon), two images; then the 32x32 entry and
# the 16x16 entry, both 32 bits per pixel.
if(NOT ico_hex MATCHES "^0000010002002020000001002000................1010000001002000................$")
    message(FATAL_ERROR "lumenaro.ico does not hold a 32x32 and a 16x16 picture: ${ico_hex}")
endif()

set(windres_options)
if(PREPROCESSOR)
    list(APPEND windres_options
        "--preprocessor=${PREPROCESSOR}"
        --preprocessor-arg=-E
        --preprocessor-arg=-xc
        --preprocessor-arg=-DRC_INVOKED)
endif()

function(utf16_hex text out_var)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
    set(${out_var} "${hex}0000" PARENT_SCOPE)   # with the terminating null
endfunction()

# Compiles `rc` and appends every problem found to the list `out_var`.
function(check_resources rc name out_var)
    set(problems)
    set(res "${WORK_DIR}/${name}.res")
    set(obj "${WORK_DIR}/${name}.o")
    set(back "${WORK_DIR}/${name}-decompiled.rc")
    foreach(format res coff)
        if(format STREQUAL "res")
            set(output "${res}")
        else()
            set(output "${obj}")
        endif()
        execute_process(
            COMMAND "${WINDRES}" ${windres_options} "--include-dir=${WORK_DIR}"
                    -i "${rc}" -O ${format} -o "${output}"
            RESULT_VARIABLE status
            ERROR_VARIABLE errors)
        if(NOT status EQUAL 0)
            set(${out_var} "windres -O ${format} failed: ${errors}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    execute_process(
        COMMAND "${WINDRES}" -i "${res}" -o "${back}"
        RESULT_VARIABLE status
        ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        set(${out_var} "decompiling ${res} failed: ${errors}" PARENT_SCOPE)
        return()
    endif()
    file(READ "${back}" text)

    # What the resource compiler read back, as text.
    foreach(expected
            "\n1 VERSIONINFO\n"
            "\n FILEVERSION 2, 0, 0, 0\n"
            "\n PRODUCTVERSION 2, 0, 0, 0\n"
            "\n FILETYPE 0x1\n"
            "BLOCK \"StringFileInfo\""
            "BLOCK \"040A04B0\"\n"
            "VALUE \"FileVersion\", \"2.00\"\n"
            "VALUE \"ProductVersion\", \"2.00\"\n"
            "VALUE \"ProductName\", \"Lumenaro 2.0\"\n"
            "VALUE \"FileDescription\", \"Aceledor visual de imagenes\"\n"
            "VALUE \"InternalName\", \"Lumenaro2.0\"\n"
            "VALUE \"OriginalFilename\", \"Lumenaro2.0.exe\"\n"
            "BLOCK \"VarFileInfo\""
            "VALUE \"Translation\", 0x40a, 1200\n"
            "\"IDI_ICON1\" 14 /* RT_GROUP_ICON */"
            "Has 2 elements"
            "\"\\040\\040\\000\\000\", 1, 32,"
            "\"\\020\\020\\000\\000\", 1, 32,")
        string(FIND "${text}" "${expected}" at)
        if(at EQUAL -1)
            string(STRIP "${expected}" shown)
            list(APPEND problems "missing: ${shown}")
        endif()
    endforeach()
    # Every resource is Spanish (Spain): the decompiler prints one LANGUAGE
    # line, and more whenever the language changes.
    string(REGEX MATCHALL "LANGUAGE [0-9]+, [0-9]+" languages "${text}")
    list(REMOVE_DUPLICATES languages)
    if(NOT languages STREQUAL "LANGUAGE 10, 1")
        list(APPEND problems "resource languages are '${languages}', not LANGUAGE 10, 1 (0x040A)")
    endif()

    # The compiled bytes themselves.
    file(READ "${res}" hex HEX)
    # The version resource's header: type 16, name 1, then its language.
    if(NOT hex MATCHES "ffff1000ffff010000000000....0a04")
        list(APPEND problems "the version resource is not marked as language 0x040A")
    endif()
    # VS_FIXEDFILEINFO: signature, structure version, then file and product
    # versions 2.0.0.0 (most significant words first).
    if(NOT hex MATCHES "bd04effe00000100000002000000000000000200000000003f000000")
        list(APPEND problems "VS_FIXEDFILEINFO is not 2,0,0,0 / 2,0,0,0")
    endif()
    foreach(string
            "StringFileInfo" "040A04B0" "VarFileInfo" "Translation"
            "FileVersion" "2.00" "ProductVersion"
            "ProductName" "Lumenaro 2.0"
            "FileDescription" "Aceledor visual de imagenes"
            "InternalName" "Lumenaro2.0"
            "OriginalFilename" "Lumenaro2.0.exe")
        utf16_hex("${string}" utf16)
        string(FIND "${hex}" "${utf16}" at)
        # A match must start on a byte boundary of the hex text.
        math(EXPR odd "${at} % 2")
        if(at EQUAL -1 OR odd EQUAL 1)
            list(APPEND problems "no UTF-16 \"${string}\" in the compiled resources")
        endif()
    endforeach()
    # Translation value, after its key and padding: language 0x040A, code
    # page 1200 (0x04B0).
    utf16_hex("Translation" utf16)
    if(NOT hex MATCHES "${utf16}(0000)?0a04b004")
        list(APPEND problems "no Translation 0x040A, 1200 in the compiled resources")
    endif()

    set(${out_var} "${problems}" PARENT_SCOPE)
endfunction()

# --- The real script ---------------------------------------------------------
check_resources("${ASSETS_DIR}/lumenaro.rc" lumenaro problems)
if(problems)
    list(JOIN problems "\n  " shown)
    message(FATAL_ERROR "assets/lumenaro.rc:\n  ${shown}")
endif()
message(STATUS "assets/lumenaro.rc: version block, language and icon are right")

# --- Each of these mistakes must be caught -----------------------------------
file(READ "${ASSETS_DIR}/lumenaro.rc" original)
set(mutation 0)
function(expect_caught pattern replacement)
    math(EXPR n "${mutation} + 1")
    set(mutation ${n} PARENT_SCOPE)
    string(REGEX REPLACE "${pattern}" "${replacement}" changed "${original}")
    if(changed STREQUAL original)
        message(FATAL_ERROR "lumenaro.rc no longer contains '${pattern}'; update this check")
    endif()
    set(rc "${WORK_DIR}/mutation${n}.rc")
    file(WRITE "${rc}" "${changed}")
    check_resources("${rc}" mutation${n} problems)
    if(NOT problems)
        message(FATAL_ERROR "the checks did not notice '${pattern}' -> '${replacement}'")
    endif()
    list(LENGTH problems count)
    list(GET problems 0 first)
    message(STATUS "mistake ${n} caught by ${count} check(s), first: ${first}")
endfunction()

expect_caught("FILEVERSION +2,0,0,0" "FILEVERSION 2,0,0,1")
expect_caught("PRODUCTVERSION +2,0,0,0" "PRODUCTVERSION 2,1,0,0")
expect_caught("BLOCK \"040A04B0\"" "BLOCK \"040904B0\"")
expect_caught("\"2.00\"\n( +VALUE \"InternalName\")" "\"2.0\"\n\\1")
expect_caught("(\"ProductVersion\", +)\"2.00\"" "\\1\"2.01\"")
expect_caught("\"Lumenaro 2.0\"" "\"Lumenaro 2\"")
expect_caught("\"Aceledor visual de imagenes\"" "\"Acelerador visual de imagenes\"")
expect_caught("(\"InternalName\", +)\"Lumenaro2.0\"" "\\1\"Lumenaro\"")
expect_caught("\"Lumenaro2.0.exe\"" "\"Lumenaro.exe\"")
expect_caught("0x040A, 1200" "0x040A, 1252")
expect_caught("0x040A, 1200" "0x0409, 1200")
expect_caught("LANGUAGE 0x0A, 0x01" "LANGUAGE 0x09, 0x01")
expect_caught("IDI_ICON1 ICON" "IDI_ICON2 ICON")
expect_caught("FILETYPE +0x1" "FILETYPE 0x2")
message(STATUS "all ${mutation} deliberate mistakes were caught")
