#version 300 es
uniform highp float yflip;
out mediump vec4 FragColor;
mediump vec4 t0 = vec4(0.0);
mediump vec4 t1 = vec4(0.0);
mediump vec4 t2 = vec4(0.0);
mediump vec4 t3 = vec4(0.0);
in mediump vec4 v0;
highp float tmp_FragDepth;
void main() {
t0=vec4(dFdx(v0));
t1=vec4(-yflip*dFdy(v0));
t2=vec4(t0 + t1);
tmp_FragDepth=float(t2.x);
gl_FragDepth = clamp(tmp_FragDepth,0.0,1.0);
t3.x=float(v0.x<v0.y);
FragColor=vec4(greaterThanEqual(t2,v0));
}