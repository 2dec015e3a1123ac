# Each configured file must carry the build's home address, e-mail and version.
string(REGEX REPLACE "/+$" "" HOME "${HOME}")
set(wanted
    METAINFO "<url type=\"homepage\">${HOME}</url>"
    METAINFO "<image type=\"source\" width=\"574\" height=\"332\">${HOME}/screenshots/vantrel-window.png</image>"
    METAINFO "<update_contact>${EMAIL}</update_contact>"
    METAINFO "<release version=\"${VERSION}\""
    SUBSTVARS "vantrel:Homepage=${HOME}\n"
    SUBSTVARS "<${EMAIL}>"
    MANPAGE "\"Vantrel ${VERSION}\""
    MANPAGE_ZH "\"Vantrel ${VERSION}\"")
while(wanted)
    list(POP_FRONT wanted file text)
    file(READ "${${file}}" content)
    string(FIND "${content}" "${text}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "${${file}} lacks: ${text}")
    endif()
endwhile()
