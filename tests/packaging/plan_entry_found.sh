#!/bin/sh
# The plan flow's desktop entry as GIO finds it for each type it declares: registered for the
# type, in a data folder of its own beside the system's, where a file manager's "Open With"
# looks. Usage: plan_entry_found.sh ENTRY PROGRAM_FOLDER
set -eu
entry="$1"
programs="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/share/applications" "$work/home"
cp "$entry" "$work/share/applications/"
update-desktop-database "$work/share/applications"
id="$(basename "$entry")"
status=0
for type in application/vnd.openxmlformats-officedocument.spreadsheetml.sheet \
    application/vnd.ms-excel.sheet.macroEnabled.12 application/vnd.ms-excel \
    application/vnd.oasis.opendocument.spreadsheet text/csv; do
    listed="$(HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
        XDG_DATA_DIRS="$work/share:/usr/share" PATH="$programs:$PATH" gio mime "$type" |
        sed -n '/^Registered applications:/,/^[A-Z]/p')"
    if ! printf '%s\n' "$listed" | grep -qx "	$id"; then
        echo "$id is not registered for $type:" >&2
        printf '%s\n' "$listed" >&2
        status=1
    fi
done
exit "$status"
