# Checks the build-time settings for what they must be, so that a bad value stops the build at
# configure time with a clear message instead of reaching the program. Run as a script
# (cmake -DVANTREL_HOME_PAGE_URL=... -P VantrelSettingsCheck.cmake) it checks the values given.

# A host name: labels of letters, digits and inner hyphens, joined by dots.
set(_vantrel_host "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")

function(vantrel_check_settings home email im notice)
    if(NOT home MATCHES "^http://${_vantrel_host}/?$")
        message(FATAL_ERROR "VANTREL_HOME_PAGE_URL must be http:// followed by a host name, with "
                            "no port, path, blank or quote, such as http://orlimo.example; "
                            "got '${home}'")
    endif()
    if(NOT email MATCHES "^[A-Za-z0-9._%+][A-Za-z0-9._%+-]*@${_vantrel_host}$")
        message(FATAL_ERROR "VANTREL_SUPPORT_EMAIL must be an e-mail address such as "
                            "support@orlimo.example; got '${email}'")
    endif()
    if(NOT im MATCHES "^[0-9]+$")
        message(FATAL_ERROR "VANTREL_IM_CONTACT_NUMBER must be digits only; got '${im}'")
    endif()
    string(LENGTH "${notice}" length)
    string(REGEX MATCH "[\n\r\t\"\\\\]" control "${notice}")
    if(length EQUAL 0 OR control)
        message(FATAL_ERROR "VANTREL_NOTICE_TEXT must be one line of text with no quote or "
                            "backslash; got '${notice}'")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    vantrel_check_settings("${VANTREL_HOME_PAGE_URL}" "${VANTREL_SUPPORT_EMAIL}"
                           "${VANTREL_IM_CONTACT_NUMBER}" "${VANTREL_NOTICE_TEXT}")
endif()
