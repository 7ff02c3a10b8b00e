// Retry: the plugin reloads the online homepage; outside the plugin, reload.
(function () {
    'use strict';

    function retry() {
        var home = window.KJsFunctions;
        if (home && home.navigateToHome) {
            home.navigateToHome();
        } else {
            window.location.reload();
        }
    }

    var button = document.getElementById('retry');
    if (button) {
        button.onclick = retry;
    }
}());
