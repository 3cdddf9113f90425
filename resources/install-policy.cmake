# Run when installing (after the variables PV_POLICY_IN, PV_POLICY_WORK, PV_LIBEXECDIR and
# PV_DATADIR are set): installs the polkit action with exec.path naming the writer of this
# installation's prefix. Each prefix and DESTDIR gets its own configured copy, so two installs
# at once never write the same file.
if(IS_ABSOLUTE "${PV_LIBEXECDIR}")
    set(libexec "${PV_LIBEXECDIR}")
else()
    set(libexec "${CMAKE_INSTALL_PREFIX}/${PV_LIBEXECDIR}")
endif()
set(PV_WRITER_INSTALLED "${libexec}/penvale-flasher/pv-writer")
string(MD5 where "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(policy "${PV_POLICY_WORK}/${where}/org.penvale.flasher.policy")
configure_file("${PV_POLICY_IN}" "${policy}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${PV_DATADIR}/polkit-1/actions"
     TYPE FILE FILES "${policy}")
