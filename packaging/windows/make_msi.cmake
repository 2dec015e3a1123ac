# Builds vantrel.msi: cmake -DVERSION=0.1.0 -DARCH=x86|x64 -DEXE=... -DICO=... -DHOME_URL=...
#   -DHELP_URL=... [-DPLAN_EXE=...] -DWORK=folder -DOUT=vantrel.msi -P make_msi.cmake
# (wixl, msibuild and msiinfo from msitools). Every run gives the package a new product code.
#
# wixl leaves the database codepage at 0, and so drops every text that is not ASCII (the
# shortcut's description came out empty). The package is built with ASCII stand-ins for those
# texts, then the codepage is set to 936 (simplified Chinese) and the Chinese texts are written
# in with msibuild, which stores them in that codepage.
foreach(required VERSION ARCH EXE ICO HOME_URL HELP_URL WORK OUT)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "make_msi.cmake needs -D${required}=...")
    endif()
endforeach()
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)

set(UPGRADE_CODE 6C1D3F0A-3B7E-4E52-9A41-2F5C8B7D9E10)
# Windows Installer compares the first three fields of a version: "up to the next patch, not
# included" is every version up to this one, this one included.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" matched "${VERSION}")
if(NOT matched)
    message(FATAL_ERROR "VERSION must be MAJOR.MINOR.PATCH, not ${VERSION}")
endif()
math(EXPR next_patch "${CMAKE_MATCH_3} + 1")
set(NEXT_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${next_patch}")
if(ARCH STREQUAL "x64")
    set(PROGRAM_FILES ProgramFiles64Folder)
    set(WIN64 yes)
else()
    set(PROGRAM_FILES ProgramFilesFolder)
    set(WIN64 no)
endif()
file(SIZE "${EXE}" exe_bytes)
# The planner, a console program, beside the window's when it is given (-DPLAN_EXE=...); its
# folder goes on the system PATH so that `vantrel-plan` can be typed in any cmd.exe.
set(PLANNER_COMPONENT "")
set(PLANNER_REF "")
if(PLAN_EXE)
    file(SIZE "${PLAN_EXE}" plan_bytes)
    math(EXPR exe_bytes "${exe_bytes} + ${plan_bytes}")
    set(PLANNER_COMPONENT "
          <Component Id=\"Planner\" Guid=\"9A3C5E71-2D84-4F06-B1E9-6C7F0D2A4B83\" Win64=\"${WIN64}\">
            <File Id=\"vantrel_plan.exe\" Name=\"vantrel-plan.exe\" Source=\"${PLAN_EXE}\" KeyPath=\"yes\"/>
          </Component>")
    set(PLANNER_REF "
      <ComponentRef Id=\"Planner\"/>")
endif()
math(EXPR SIZE_KB "(${exe_bytes} + 1023) / 1024")
# The plan flow's verb on the context menu of each type of workbook it reads, under the
# system's associations of the type (SystemFileAssociations, shared by 32- and 64-bit programs
# from Windows 7 on) rather than the type's program: whatever opens the file stays as it is.
# The verb's text, in Chinese, is written in below with the other texts.
set(PLAN_VERBS "")
set(key_path " KeyPath=\"yes\"")
foreach(suffix xlsx xlsm xls ods csv)
    set(verb "Software\\Classes\\SystemFileAssociations\\.${suffix}\\shell\\VantrelPlan")
    string(APPEND PLAN_VERBS "
            <RegistryValue Root=\"HKLM\" Key=\"${verb}\" Type=\"string\" Value=\"VANTREL_PLAN_VERB\"${key_path}/>
            <RegistryValue Root=\"HKLM\" Key=\"${verb}\" Name=\"Icon\" Type=\"string\" Value=\"[INSTALLDIR]vantrel.exe\"/>
            <RegistryValue Root=\"HKLM\" Key=\"${verb}\\command\" Type=\"string\"
                           Value=\"&quot;[INSTALLDIR]vantrel.exe&quot; --plan &quot;%1&quot;\"/>")
    set(key_path "")
endforeach()
# The addresses go into XML attributes.
foreach(url HOME_URL HELP_URL)
    string(REPLACE "&" "&amp;" ${url} "${${url}}")
    string(REPLACE "\"" "&quot;" ${url} "${${url}}")
    string(REPLACE "<" "&lt;" ${url} "${${url}}")
endforeach()

file(MAKE_DIRECTORY "${WORK}")
set(wxs "${WORK}/vantrel.wxs")
configure_file("${CMAKE_CURRENT_LIST_DIR}/vantrel.wxs.in" "${wxs}" @ONLY)
file(REMOVE "${OUT}")
execute_process(COMMAND "${WIXL}" --arch "${ARCH}" -o "${OUT}" "${wxs}"
                RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
    message(FATAL_ERROR "wixl failed: ${errors}")
endif()

# The Chinese texts, in place of their stand-ins.
set(shortcut_description "织带整经计算")
set(plan_shortcut_name "VPLAN|Vantrel 整经计划")
set(plan_shortcut_description "计算工作簿中各订单的整经计划")
set(plan_verb "用 Vantrel 计算整经计划")
set(newer_installed "已安装了更新版本的 Vantrel。如需安装此版本，请先在“控制面板 → 程序和功能”中卸载已安装的版本。")
file(WRITE "${WORK}/_ForceCodepage.idt" "\r\n\r\n936\t_ForceCodepage\r\n")
execute_process(
    COMMAND "${MSIBUILD}" "${OUT}" -i "${WORK}/_ForceCodepage.idt"
            -q "UPDATE `Shortcut` SET `Description` = '${shortcut_description}' WHERE `Shortcut` = 'VantrelShortcut'"
            -q "UPDATE `Shortcut` SET `Name` = '${plan_shortcut_name}', `Description` = '${plan_shortcut_description}' WHERE `Shortcut` = 'VantrelPlanShortcut'"
            -q "UPDATE `Registry` SET `Value` = '${plan_verb}' WHERE `Value` = 'VANTREL_PLAN_VERB'"
            -q "UPDATE `LaunchCondition` SET `Description` = '${newer_installed}' WHERE `Condition` = 'NOT VANTREL_NEWER'"
            # The per-machine shortcut in the all-users Start menu: Windows resolves the Start
            # menu there for ALLUSERS=1 itself, Wine does not; on Vista and later this folder is
            # the one Windows uses.
            -q "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('VantrelAllUsersStartMenu', 51, 'ProgramMenuFolder', '[CommonAppDataFolder]Microsoft\\Windows\\Start Menu\\Programs\\')"
            -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('VantrelAllUsersStartMenu', 'ALLUSERS=1', 990)"
            -q "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('VantrelAllUsersStartMenu', 'ALLUSERS=1', 990)"
    RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "msibuild failed: ${errors}")
endif()

# wixl knows no Environment element: the planner's folder is put at the end of the system PATH
# with the table and the two standard actions written in directly. "=-*PATH": set on install,
# taken out on uninstall, the machine's variable; "[~];" appends to what it holds.
if(PLAN_EXE)
    execute_process(
        COMMAND "${MSIBUILD}" "${OUT}"
                -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
                -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PlannerPath', '=-*PATH', '[~];[INSTALLDIR]', 'Planner')"
                -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
                -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
        RESULT_VARIABLE failed ERROR_VARIABLE errors)
    if(failed)
        file(REMOVE "${OUT}")
        message(FATAL_ERROR "msibuild failed on the planner's PATH: ${errors}")
    endif()
endif()
